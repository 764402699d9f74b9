// The controls of the window layer, one file pair each: the base (Control.h:
// the window procedure, the handle map, events) and the kinds that form
// tables make. Including this header brings in all of them.
#pragma once

#include "Button.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "Control.h"
#include "Image.h"
#include "Label.h"
#include "ListBox.h"
#include "Notebook.h"
#include "Panel.h"
#include "ProgressBar.h"
