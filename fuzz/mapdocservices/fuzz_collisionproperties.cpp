// Collision property text through the table: load, look every record up by name and join its lists.
#include <mapdoclib/document/collisionproperties.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	ResetCollisionProperties();
	const std::string text(reinterpret_cast<const char*>(data), size);
	if (LoadCollisionPropertiesFromText(text.c_str(), static_cast<int32>(text.size())))
	{
		for (const char* name : {"", "glass", "GLASS", "water"})
		{
			if (const CCollisionPropertyInfo* info = FindCollisionProperty(name))
			{
				CUtlString settings[4];
				info->GetCollisionSettings(settings);
			}
		}
	}
	ResetCollisionProperties();
	return 0;
}
