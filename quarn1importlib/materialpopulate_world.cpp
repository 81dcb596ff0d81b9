// The populate steps of the world, effect, sky-less and water shaders of the other target games.
#include "materialpopulate.h"

namespace
{
// An empty table still needs one element in C++; the null name ends it.
constexpr MaterialPopulateEntry_t kWorldPopulate[] = {
    {nullptr, nullptr},
};
} // namespace

std::span<const MaterialPopulateEntry_t> WorldPopulateTable()
{
	return std::span<const MaterialPopulateEntry_t>(kWorldPopulate, std::size(kWorldPopulate) - 1);
}
