#include <quarn1importlib/particlematerials.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// An old model and its optimized-mesh file of any shape (the first two bytes give the model's share of the input):
// the upgrade and the material list stay within their bytes, and a listed material fits the texture count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 3 || size > (1u << 20))
		return 0;
	const size_t split = (size_t(data[0]) | size_t(data[1]) << 8) % (size - 1);
	const uint8_t lod = data[2] & 7;
	data += 3;
	size -= 3;
	const size_t modelSize = split < size ? split : size;
	std::vector<uint8_t> model(data, data + modelSize);
	std::vector<uint8_t> mesh(data + modelSize, data + size);
	UpgradeOldModelHeader(model.data(), static_cast<int>(model.size()));
	std::vector<std::string> materials;
	if (AddMaterialsFromModel(materials, "IMPORT_GAME", model.data(), static_cast<int>(model.size()), mesh.data(),
	                          static_cast<int>(mesh.size()), lod))
	{
		int32_t textureCount = 0;
		std::memcpy(&textureCount, model.data() + 204, 4);
		if (materials.size() > static_cast<size_t>(textureCount))
			__builtin_trap();
	}
	return 0;
}
