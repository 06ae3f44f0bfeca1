/*
 * Base behaviour for graphics. TPersistent::Assign hands the copy to the source's AssignTo and
 * raises EConvertError when that refuses. TGraphic records modification, raises its change and
 * progress events, refuses size changes unless overridden, and routes loads from a file or a
 * memory block through LoadFromStream.
 */
#include "platform/graphic.h"

#include "platform/exceptions.h"
#include "platform/stream.h"

namespace zapic {

void TPersistent::Assign(const TPersistent& source) {
    // The default AssignTo returns false, so Assign throws unless the source's class overrides it.
    if (!source.AssignTo(*this)) ThrowAssignError(source);
}

bool TPersistent::AssignTo(TPersistent&) const { return false; }

void TPersistent::ThrowAssignError(const TPersistent& source) const {
    throw EConvertError(std::string("Cannot assign a ") + source.ClassName() + " to a " + ClassName());
}

void TGraphic::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of this graphic"); }
void TGraphic::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of this graphic"); }

void TGraphic::SetTransparent(bool value) {
    // Setting the same value raises no change event.
    if (value == transparent_) return;
    transparent_ = value;
    Changed();
}

void TGraphic::SetModified(bool value) {
    // True goes through Changed, so OnChange fires; false clears the flag quietly.
    if (value) {
        Changed();
    } else {
        modified_ = false;
    }
}

void TGraphic::Changed() {
    modified_ = true;
    if (OnChange) OnChange(this);
}

void TGraphic::Progress(TProgressStage stage, uint8_t percent, bool redrawNow, const TRect& rect,
                        const std::string& message) {
    if (OnProgress) OnProgress(this, stage, percent, redrawNow, rect, message);
}

void TGraphic::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TGraphic::LoadFromBlock(TPixelBlock bytes) {
    // The stream reads the block's bytes in place; bytes stays alive until LoadFromStream returns.
    TByteViewStream stream(bytes.data(), bytes.size());
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) const {
    TFileStream stream(fileName, fmCreate);
    try {
        SaveToStream(stream);
    } catch (...) {
        // A failed save abandons the stream, so a half-written file is never committed, and the
        // exception goes on to the caller.
        stream.Abandon();
        throw;
    }
    stream.Commit();
}

} // namespace zapic
