#pragma once
// Start-up registration of every picture format with the registry, animations included.
// Safe to call more than once.
namespace zapic {

void RegisterPictureFormats();

} // namespace zapic
