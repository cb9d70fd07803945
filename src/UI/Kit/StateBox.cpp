// StateBox is a template; its signals live in StateBoxSignals, compiled here.
#include "UI/Kit/StateBox.h"
