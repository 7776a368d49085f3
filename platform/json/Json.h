#pragma once
// Everything of the JSON facility in one include: values, parsing, writing, ISO-8601 dates, the
// record key maps and codecs, and the one-key enum form.

#include "platform/json/CaseCoding.h"
#include "platform/json/Codec.h"
#include "platform/json/CodingPath.h"
#include "platform/json/ISO8601.h"
#include "platform/json/Keys.h"
#include "platform/json/Parser.h"
#include "platform/json/Value.h"
#include "platform/json/Writer.h"
