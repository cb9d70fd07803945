#include "Player/PlaybackState.h"
