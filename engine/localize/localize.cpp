// Localizer stand-in: the material-system dictionary adds it at start-up; nothing asks it for a text, so it only
// takes part in the life cycle.
#include <plinth0/appsystem.h>
#include <plinth0/interface.h>

namespace
{
class ILocalize : public IAppSystem
{
};

class CLocalize final : public CBaseAppSystem<ILocalize>
{
public:
	int GetLevel() override { return 2; }
};
} // namespace

EXPOSE_SINGLE_INTERFACE(CLocalize, ILocalize, "Localize_001");
DEFINE_MODULE_CREATEINTERFACE()
