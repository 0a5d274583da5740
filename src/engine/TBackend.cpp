#include "engine/TBackend.h"

TBackend::~TBackend() = default;
