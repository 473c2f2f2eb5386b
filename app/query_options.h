#pragma once
// A page address's query string as command-line options, so `index.html?autoplay&level=1`
// runs as `vantage --autoplay --level 1`. Only the options that make sense in a page are
// taken; their values are checked by the program's own option parser afterwards.
#include <string>
#include <string_view>
#include <vector>

namespace vantage {

// `query` with or without its leading '?'. Unknown keys are left out and named in
// `ignored` (a page address may carry a tracker's keys); a flag given a value is an error.
bool QueryToArguments(std::string_view query, std::vector<std::string>* arguments, std::vector<std::string>* ignored,
                      std::string* error);

}  // namespace vantage
