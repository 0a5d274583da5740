#include "engine/TEmbeddedServer.h"
