#pragma once
// The workshop lists of the print dispatch: master-data lists, coating
// planning, grid parts list, fixed-price list, cutting times and roll
// calculation.

// Registers their builders with the print dispatch.
void RegisterListDocuments();
