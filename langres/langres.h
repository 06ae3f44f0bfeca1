#pragma once
// The language library's exports. The viewer binds GetLangResStart at start-up, so it does not
// run without a language library beside it; texts are looked up by identifier, as string
// resources are: UI text N has the identifier GetLangResStart() + N.
#include <cstdint>

#define ZAPIC_LANGRES_EXPORT extern "C" __attribute__((visibility("default")))

// Identifier of UI text 0.
ZAPIC_LANGRES_EXPORT int32_t GetLangResStart(void);

// Copies the text with identifier `id` as UTF-8 into buffer (bufferSize bytes, terminating
// zero included), cut at a character boundary when it does not fit. Returns the number of bytes
// copied without the zero; 0 (and an empty buffer) when the library has no such text.
ZAPIC_LANGRES_EXPORT int32_t LangResLoadString(uint32_t id, char* buffer, int32_t bufferSize);
