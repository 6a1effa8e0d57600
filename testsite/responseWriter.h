#pragma once

#include "testsite/siteResponse.h"
#include "testsite/stopSignal.h"

#include <memory>

namespace httplib {
struct Response;
}

// Fills an httplib response from a SiteResponse. Shaped bodies are produced
// piece by piece while they are sent; their waits end when stop is raised.
void writeSiteResponse(const SiteResponse &response, httplib::Response &out,
                       std::shared_ptr<StopSignal> stop);
