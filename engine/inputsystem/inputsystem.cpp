// Input-system stand-in. Console dictionaries never add it; a windowed one would, and gets a system that takes
// part in the life cycle and reports no devices.
#include <plinth0/appsystem.h>
#include <plinth0/interface.h>

namespace
{
class IInputSystem : public IAppSystem
{
public:
	virtual int GetDeviceCount() = 0;
};

class CInputSystem final : public CBaseAppSystem<IInputSystem>
{
public:
	int GetLevel() override { return 2; }
	int GetDeviceCount() override { return 0; }
};
} // namespace

EXPOSE_SINGLE_INTERFACE(CInputSystem, IInputSystem, "InputSystemVersion001");
DEFINE_MODULE_CREATEINTERFACE()
