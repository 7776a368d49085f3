/*
 * Maps the per-user document and its nested list items through two overloads; the stored keys are
 * capitalised, unlike the field names.
 */
#include "Tovrenna/model/GratitudeVoicemail.h"

#include "platform/json/Codec.h"

namespace tovrenna {

void describe(platform::json::Keys<GratitudeVoicemail>& k) {
    k.required("PhoneNumber", &GratitudeVoicemail::phoneNumber);
    k.required("Voicemail", &GratitudeVoicemail::voicemail);
}

void describe(platform::json::Keys<GratitudeVoicemail::Voicemail>& k) {
    k.required("TimeStamp", &GratitudeVoicemail::Voicemail::timestamp);
}

}  // namespace tovrenna
