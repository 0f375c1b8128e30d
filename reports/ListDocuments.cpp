/*
 * Registers the builders of the workshop list documents with the print dispatch by calling each
 * list module's own registration in turn.
 */
#include "reports/ListDocuments.h"

#include "reports/CoatingPlanning.h"
#include "reports/CuttingTimes.h"
#include "reports/FixedPriceList.h"
#include "reports/GridPartsList.h"
#include "reports/MasterDataList.h"

void RegisterListDocuments()
{
    RegisterMasterDataLists();
    RegisterCoatingPlanning();
    RegisterFixedPriceList();
    RegisterCuttingTimeDocuments();
    RegisterGridPartsList();
}
