// Merges, overwrite merges and copies between two values of one tree (the receiver and the source picked by the
// first bytes, in the walk order of the tree the rest of the input reads as): the tree must end as it ends when the
// same operation reads a standalone copy of the source instead.
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>

#include <plinth0/utlstring.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
std::vector<KeyValues3*> Walk(KeyValues3* root)
{
	std::vector<KeyValues3*> values;
	for (KeyValues3TreeWalker walker(root); walker.GetCurrent() && values.size() < 4096; walker.Advance())
		values.push_back(walker.GetCurrent());
	return values;
}

void Apply(KeyValues3* receiver, const KeyValues3& source, int operation)
{
	if (operation < 9)
		receiver->MergeFrom(source, operation / 3, operation % 3);
	else if (operation < 11)
		receiver->CopyMembersFrom(source, operation == 10);
	else
		receiver->CopyFrom(source);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 4 || size > (1 << 16))
		return 0;
	const char* text = reinterpret_cast<const char*>(data + 4);
	const int length = int(size - 4);
	const bool inContext = (data[3] & 1) != 0;
	CKeyValues3Context context, expectedContext;
	KeyValues3 standalone, expectedStandalone;
	KeyValues3* root = inContext ? context.Root() : &standalone;
	KeyValues3* expected = inContext ? expectedContext.Root() : &expectedStandalone;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(root, &error, text, length, "fuzz") ||
		!LoadKV3Text_NoHeader(expected, &error, text, length, "fuzz"))
		return 0;
	const std::vector<KeyValues3*> values = Walk(root);
	const std::vector<KeyValues3*> expectedValues = Walk(expected);
	if (values.size() != expectedValues.size())
		std::abort();
	const size_t receiver = data[0] % values.size(), source = data[1] % values.size();
	const int operation = data[2] % 12;
	const KeyValues3 snapshot(*expectedValues[source]);
	Apply(values[receiver], *values[source], operation);
	Apply(expectedValues[receiver], snapshot, operation);
	CUtlString written, expectedWritten;
	SaveKV3Text_NoHeader(root, nullptr, &written);
	SaveKV3Text_NoHeader(expected, nullptr, &expectedWritten);
	if (std::strcmp(written.Get(), expectedWritten.Get()) != 0)
		std::abort();
	return 0;
}
