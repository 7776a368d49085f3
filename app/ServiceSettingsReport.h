#pragma once
// What `tovrenna` says at start about its service settings: the ones not set (names and
// environment variables only, never a value) with what stops working without them, and the keys
// of config.json that name no setting, with the names it knows. Empty when there is nothing to
// say.

#include "Tovrenna/services/ServiceConfig.h"

#include <filesystem>
#include <string>

namespace tovrenna::app {

std::string serviceSettingsReport(const ServiceConfig& config, const std::filesystem::path& dataDir);

}  // namespace tovrenna::app
