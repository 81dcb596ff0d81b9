#include "perledits.h"

#include <plinth0/processutils.h>
#include <plinth0/strtools_path.h>

namespace scriptconv
{
// A reference is a run of path characters ending in the old extension; the characters kept are the ones the path
// mapping keeps, so the file it names and the text that names it agree. A match starts only where a run starts (or
// where the last match ended): a start inside a run would only find what the run's start finds, and trying each
// one would cost the run's length squared on a long line.
const char* const kPerlReferenceRewrite =
    "s{(?:\\G|(?<![A-Za-z0-9_./\\\\-]))([A-Za-z0-9_./\\\\-]*[A-Za-z0-9_-])\\.(zmt|mdl)\\b}"
    "{ my ($p, $e) = ($1, lc $2); $p =~ tr{\\\\}{/}; $p =~ s{/+}{/}g; lc($p) . ($e eq 'zmt' ? '.zmat' : '.zmdl') }gie";

// The value keeps its folders, loses an extension of its own and gains the materials folder unless it names it
// already, so a value the edit has already turned into a material path stays as it is.
const char* const kPerlPortraitBackground =
    "s{(\"?PortraitBackgroundTexture\"?\\s+\")([^\"]+)\"}"
    "{ my ($k, $v) = ($1, $2); $v =~ tr{\\\\}{/}; $v =~ s{\\.[^./]*$}{}; "
    "$v = \"materials/$v\" unless $v =~ m{^materials/}i; \"$k$v.zmat\\\"\" }gie";

bool RunPerlInPlaceEdit(const char* path, const char* code, std::string* failure)
{
	if (!path || !Z_IsAbsolutePath(path))
	{
		if (failure)
			*failure = "the file to edit must be given by its absolute path";
		return false;
	}
	IProcessUtils* processes = ProcessUtils();
	const char* const argv[] = {"perl", "-p", "-i.bak", "-e", code, "--", path, nullptr};
	std::string output;
	int exitCode = -1;
	if (!processes || !processes->RunProcessToString(argv, nullptr, &output, &exitCode))
	{
		if (failure)
			*failure = "perl could not be started";
		return false;
	}
	if (exitCode != 0)
	{
		if (failure)
			*failure = "perl ended with code " + std::to_string(exitCode) + (output.empty() ? "" : ": " + output);
		return false;
	}
	// perl -i reports a file it cannot open on stderr and still exits 0.
	if (!output.empty())
	{
		if (failure)
			*failure = "perl reported: " + output;
		return false;
	}
	return true;
}
} // namespace scriptconv
