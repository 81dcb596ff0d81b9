// Material-system stand-ins: the importer's dictionary adds both systems at start-up; no caller asks them for
// anything else, so they only take part in the life cycle.
#include <plinth0/appsystem.h>
#include <plinth0/interface.h>

namespace
{
class IMaterialSystem2 : public IAppSystem
{
};
class IMaterialUtils : public IAppSystem
{
};

// After the render system, which the material system draws through.
class CMaterialSystem2 final : public CBaseAppSystem<IMaterialSystem2>
{
public:
	int GetLevel() override { return 3; }
};
class CMaterialUtils final : public CBaseAppSystem<IMaterialUtils>
{
public:
	int GetLevel() override { return 3; }
};
} // namespace

EXPOSE_SINGLE_INTERFACE(CMaterialSystem2, IMaterialSystem2, "ZMaterialSystem2_001");
EXPOSE_SINGLE_INTERFACE(CMaterialUtils, IMaterialUtils, "MaterialUtils_001");
DEFINE_MODULE_CREATEINTERFACE()
