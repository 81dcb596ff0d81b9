// Every entry point of the block compressor library except CompressBlocksBC7; none of them is ever reached.
#include <plinth0/platform.h>

#define ENTRY(name)                                                                                                    \
	extern "C" void name() { Plat_FatalError("test double: %s called\n", #name); }
ENTRY(CompressBlocksBC1)
ENTRY(CompressBlocksBC3)
ENTRY(CompressBlocksBC6H)
ENTRY(GetProfile_bc6h_veryfast)
ENTRY(GetProfile_bc6h_fast)
ENTRY(GetProfile_bc6h_basic)
ENTRY(GetProfile_bc6h_slow)
ENTRY(GetProfile_bc6h_veryslow)
ENTRY(GetProfile_ultrafast)
ENTRY(GetProfile_veryfast)
ENTRY(GetProfile_fast)
ENTRY(GetProfile_basic)
ENTRY(GetProfile_slow)
ENTRY(GetProfile_alpha_ultrafast)
ENTRY(GetProfile_alpha_veryfast)
ENTRY(GetProfile_alpha_fast)
ENTRY(GetProfile_alpha_basic)
ENTRY(GetProfile_alpha_slow)
