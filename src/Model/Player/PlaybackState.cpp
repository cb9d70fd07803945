#include "Model/Player/PlaybackState.h"
