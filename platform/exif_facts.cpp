/*
 * Reads an EXIF block with libexif into TExifFacts: display texts for camera, lens, date and
 * exposure settings, and GPS latitude and longitude as signed degrees. Each field stays empty when
 * its tag is missing. Any() reports whether a single fact was found.
 */
#include "platform/exif_facts.h"

#include <libexif/exif-data.h>

#include <memory>

namespace zapic {

bool TExifFacts::Any() const {
    return !Camera.empty() || !Lens.empty() || !DateTaken.empty() || !Exposure.empty() || !Aperture.empty() ||
           !ISO.empty() || !FocalLength.empty() || Latitude || Longitude;
}

namespace {

struct TExifFree {
    // Releases the reference held since exif_data_new_from_data.
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

ExifEntry* Find(ExifData* data, ExifIfd ifd, ExifTag tag) {
    // A missing directory gives no entry, just as a missing tag does.
    return data->ifd[ifd] ? exif_content_get_entry(data->ifd[ifd], tag) : nullptr;
}

std::string Value(ExifData* data, ExifIfd ifd, ExifTag tag) {
    ExifEntry* entry = Find(data, ifd, tag);
    if (!entry) return {};
    char buffer[256] = {};
    // libexif formats the value as text, at most 255 characters plus the terminating zero.
    exif_entry_get_value(entry, buffer, sizeof buffer);
    std::string text = buffer;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// Degrees from the three rationals of a GPS position and its N/S or E/W reference.
std::optional<double> Degrees(ExifData* data, ExifTag valueTag, ExifTag refTag, char negative) {
    ExifEntry* value = Find(data, EXIF_IFD_GPS, valueTag);
    // Three rationals of 8 bytes each are needed: degrees, minutes and seconds.
    if (!value || value->format != EXIF_FORMAT_RATIONAL || value->components < 3 || !value->data ||
        value->size < 3 * 8)
        return std::nullopt;
    const ExifByteOrder order = exif_data_get_byte_order(data);
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        const ExifRational r = exif_get_rational(value->data + 8 * i, order);
        // A zero denominator gives no position at all.
        if (r.denominator == 0) return std::nullopt;
        parts[i] = double(r.numerator) / r.denominator;
    }
    // For example, 48, 51 and 24 give 48 + 0.85 + 0.00667 = 48.8567 degrees.
    double degrees = parts[0] + parts[1] / 60 + parts[2] / 3600;
    ExifEntry* ref = Find(data, EXIF_IFD_GPS, refTag);
    // A reference byte of 'S' or 'W' makes the value negative.
    if (ref && ref->data && ref->size >= 1 && ref->data[0] == uint8_t(negative)) degrees = -degrees;
    return degrees;
}

} // namespace

TExifFacts ReadExifFacts(const uint8_t* bytes, size_t size) {
    TExifFacts facts;
    // The size must fit libexif's unsigned int length.
    if (!bytes || size == 0 || size > 0xFFFFFFFFu) return facts;
    std::unique_ptr<ExifData, TExifFree> data(exif_data_new_from_data(bytes, static_cast<unsigned int>(size)));
    if (!data) return facts;
    ExifData* d = data.get();
    const std::string make = Value(d, EXIF_IFD_0, EXIF_TAG_MAKE), model = Value(d, EXIF_IFD_0, EXIF_TAG_MODEL);
    // Most models start with the maker's name already.
    facts.Camera = model.empty() ? make
                   : (make.empty() || model.rfind(make.substr(0, make.find(' ')), 0) == 0) ? model
                                                                                          : make + " " + model;
    facts.Lens = Value(d, EXIF_IFD_EXIF, EXIF_TAG_LENS_MODEL);
    facts.DateTaken = Value(d, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL);
    facts.Exposure = Value(d, EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME);
    facts.Aperture = Value(d, EXIF_IFD_EXIF, EXIF_TAG_FNUMBER);
    facts.ISO = Value(d, EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS);
    facts.FocalLength = Value(d, EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH);
    facts.Latitude = Degrees(d, ExifTag(EXIF_TAG_GPS_LATITUDE), ExifTag(EXIF_TAG_GPS_LATITUDE_REF), 'S');
    facts.Longitude = Degrees(d, ExifTag(EXIF_TAG_GPS_LONGITUDE), ExifTag(EXIF_TAG_GPS_LONGITUDE_REF), 'W');
    return facts;
}

} // namespace zapic
