#pragma once
// What a decode met that it could live with: a part of the picture that could not be read, or
// a note about the file. Warnings travel beside the picture, never as failures.
#include <string>
#include <vector>

namespace zapic {

enum class TWarningKind {
    Damaged, // part of the picture could not be read; what could be read is shown
    Note,    // something in the file was skipped or out of the ordinary
};

struct TPictureWarning {
    TWarningKind Kind = TWarningKind::Note;
    std::string Text;
    bool operator==(const TPictureWarning&) const = default;
};

using TPictureWarnings = std::vector<TPictureWarning>;

} // namespace zapic
