#pragma once

// Decoded pictures are large (a medium picture is up to 2.4 MB, a full one tens of MB)
// and come and go all the time. By default the C library hands such blocks back to the
// system when they are freed and maps fresh, zeroed pages for the next one, which costs
// more than decoding a medium picture. The program keeps freed picture memory for reuse
// instead; its total stays bounded by the picture cache's budget.
namespace MemoryTuning {
void keepFreedPictureMemory();
}
