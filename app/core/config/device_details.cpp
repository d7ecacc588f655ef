#include "core/config/device_details.h"

#include <nlohmann/json.hpp>

namespace pw {

const char* devicePlatform()
{
#ifdef Q_OS_WIN
    return "windows";
#else
    return "linux";
#endif
}

Json deviceDetails(const QString& hostName)
{
    Json details = Json::object();
    details["name"] = hostName.isEmpty() ? std::string(devicePlatform()) : hostName.toStdString();
    details["platform"] = devicePlatform();
    return details;
}

} // namespace pw
