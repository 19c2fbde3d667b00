#include "text_screen.h"
