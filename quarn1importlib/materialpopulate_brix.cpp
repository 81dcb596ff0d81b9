// The populate steps of the brix shaders.
#include "materialpopulate.h"

namespace
{
constexpr MaterialPopulateEntry_t kBrixPopulate[] = {
    {nullptr, nullptr},
};
} // namespace

std::span<const MaterialPopulateEntry_t> BrixPopulateTable()
{
	return std::span<const MaterialPopulateEntry_t>(kBrixPopulate, std::size(kBrixPopulate) - 1);
}
