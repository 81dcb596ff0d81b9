// Material-system stand-ins: the importer's dictionary adds both systems at start-up. Callers ask the material
// system only whether it is connected; everything else is the life cycle.
#include <materialsystem2/imaterialsystem2.h>

#include <plinth0/interface.h>

#include <atomic>

namespace
{
class IMaterialUtils : public IAppSystem
{
};

// After the render system, which the material system draws through.
class CMaterialSystem2 final : public CBaseAppSystem<IMaterialSystem2>
{
public:
	bool Connect(CreateInterfaceFn /*factory*/) override
	{
		m_bConnected.store(true);
		return true;
	}
	void Disconnect() override { m_bConnected.store(false); }
	int GetLevel() override { return 3; }
	// Read from the particle manager's update job while the main thread may connect or disconnect.
	bool IsConnected() override { return m_bConnected.load(); }

private:
	std::atomic<bool> m_bConnected{false};
};
class CMaterialUtils final : public CBaseAppSystem<IMaterialUtils>
{
public:
	int GetLevel() override { return 3; }
};
} // namespace

EXPOSE_SINGLE_INTERFACE(CMaterialSystem2, IMaterialSystem2, MATERIALSYSTEM2_INTERFACE_VERSION);
EXPOSE_SINGLE_INTERFACE(CMaterialUtils, IMaterialUtils, "MaterialUtils_001");
DEFINE_MODULE_CREATEINTERFACE()
