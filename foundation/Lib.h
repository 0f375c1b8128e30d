#pragma once
// The routine library: plain routines that every part of the program calls.

#include "platform/Codepage.h"
#include "platform/LibText.h"
#include "foundation/LibTime.h"
#include "foundation/Enumerators.h"
#include "foundation/IniReader.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "foundation/SharedFile.h"
#include "foundation/LibOrder.h"
#include "foundation/Logs.h"
