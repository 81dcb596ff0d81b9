// Old light keys: the bytes are the key lines of an entity block. The block is read as each light class in turn,
// into the light record and through the block conversion of that class; the first line is also read as a colour text
// on its own and written back as colour keys.
#include <lightcolor.h>
#include <lightconversion.h>
#include <lightentity.h>

#include <zmftozmap/zmftozmap.h>

#include <mathlib/lightdescription.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>

#include <string>

namespace
{
const char* const kLightFuzzClasses[] = {
    "light", "light_spot", "Light", "light_directional", "light_environment", "env_global_light", "ent_orra_lightinfo"};

void LightFuzzClass(const std::string& keyLines, const char* className)
{
	KeyValues* block = new KeyValues("entity");
	if (block->LoadFromBuffer("entity", ("entity\n{\n" + keyLines + "\n}\n").c_str()))
	{
		block->SetString("classname", className);
		LightDescription_t record;
		float falloff = 0.0f;
		ParseOldLightEntity(block, record, &falloff);
		const std::string name(className);
		if (name == "light")
			ConvertPointLight(block);
		else if (name == "light_spot")
			ConvertSpotLight(block);
		else if (name == "light_directional")
			ConvertDirectionalLight(block);
		else if (name == "light_environment")
		{
			ZmfEntityWalkState_t state;
			ConvertEnvironmentLight(block, state, false);
		}
		else if (name == "env_global_light")
			ConvertGlobalLight(block);
		else if (name == "ent_orra_lightinfo")
			ConvertOrraLightInfo(block);
	}
	block->deleteThis();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 14))
		return 0;
	// Every unreadable colour is warned: a fresh logging state with no listener keeps the run quiet and fast.
	static const bool s_bQuiet = (LoggingSystem_PushLoggingState(false, true), true);
	(void)s_bQuiet;
	const std::string text(reinterpret_cast<const char*>(data), size);
	const std::string firstLine = text.substr(0, text.find('\n'));
	Vector intensity;
	ParseLightColorText(firstLine.c_str(), intensity);
	KeyValues* written = new KeyValues("entity");
	WriteLightColorKeys(written, "color", "brightness", intensity * 0.003921569f);
	written->deleteThis();
	for (const char* className : kLightFuzzClasses)
		LightFuzzClass(text, className);
	return 0;
}
