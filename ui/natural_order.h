#pragma once
// The order in which a user expects file names: letters without regard to case, runs of
// digits by their value ("a2" before "a10").
#include <QString>

namespace zapic {

// Negative, zero or positive, as a comes before, with or after b.
int NaturalCompare(const QString& a, const QString& b);

} // namespace zapic
