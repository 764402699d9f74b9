// The controls of the window layer, one file pair each: the base (Control.h:
// the window procedure, the handle map, events) and the kinds that form
// tables make. Including this header brings in all of them.
#pragma once

#include "platform/win/Button.h"
#include "platform/win/CheckBox.h"
#include "platform/win/ComboBox.h"
#include "platform/win/Control.h"
#include "platform/win/Image.h"
#include "platform/win/Label.h"
#include "platform/win/ListBox.h"
#include "platform/win/Memo.h"
#include "platform/win/Notebook.h"
#include "platform/win/Panel.h"
#include "platform/win/ProgressBar.h"
