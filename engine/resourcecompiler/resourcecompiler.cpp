// Resource-compiler stand-in: the importer adds it at start-up; compiling resources is done by running the
// compiler program. No module publishes metadata here, so every member query answers nothing.
#include <plinth0/interface.h>
#include <resourcecompiler/iresourcecompilersystem.h>

namespace
{
class CResourceCompilerSystem final : public CBaseAppSystem<IResourceCompilerSystem>
{
public:
	int GetLevel() override { return 2; }
	int GetModuleMetadataCount(const char*) override { return 0; }
	const char* GetModuleMetadataName(const char*, int) override { return nullptr; }
	const KeyValues3* GetModuleMetadataTable(const char*, int) override { return nullptr; }
};
} // namespace

EXPOSE_SINGLE_INTERFACE(CResourceCompilerSystem, IResourceCompilerSystem, "ResourceCompilerSystem001");
DEFINE_MODULE_CREATEINTERFACE()
