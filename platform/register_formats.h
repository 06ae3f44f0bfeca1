#pragma once
// Start-up registration of the platform's picture formats with TPicture (bitmaps register
// themselves). Safe to call more than once.
namespace zapic {

void RegisterPlatformFormats();

} // namespace zapic
