// A material read from its KeyValues3 or KeyValues text: the top-level keys are its parameters, looked up by their
// name token.
#pragma once

#include <texturelib/lightsimservices.h>

#include <string>
#include <unordered_map>
#include <vector>

class CUtlBuffer;

class CTextMaterial final : public ILightSimMaterial
{
public:
	// False (with a warning naming the file) when the text does not parse.
	bool Parse(CUtlBuffer& text, const char* fileName);

	bool GetIntParam(CUtlStringToken name, int32& out) const override;
	bool GetFloatParam(CUtlStringToken name, float& out) const override;
	bool GetVectorParam(CUtlStringToken name, float out[3]) const override;
	bool GetTextureParam(CUtlStringToken name, MaterialTexture_t& out) const override;

private:
	struct Param_t
	{
		bool m_bNumber = false;
		double m_flNumber = 0.0;
		std::string m_Text;
		std::vector<float> m_Vector; // from a numeric array or a "[x y z ...]" text
	};
	const Param_t* Find(CUtlStringToken name) const;

	std::unordered_map<uint32, Param_t> m_Params;
};
