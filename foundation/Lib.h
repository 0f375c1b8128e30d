#pragma once
// The routine library: plain routines that every part of the program calls.

#include "foundation/Codepage.h"
#include "foundation/LibText.h"
#include "foundation/LibTime.h"
#include "foundation/Enumerators.h"
#include "foundation/IniReader.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "foundation/SharedFile.h"
#include "foundation/LibOrder.h"
#include "foundation/Logs.h"
