#include "core/protocol/volume_update.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace glideon {

std::string makeVolumeUpdate(std::int64_t volume) {
    // boost::json::object keeps insertion order, and serialize() writes no white space.
    boost::json::object message;
    message["type"] = "volume_update";
    message["data"] = boost::json::object{{"value", volume}};
    return boost::json::serialize(message);
}

}  // namespace glideon
