// The program's command line (arguments separated by NUL bytes in the input). An unknown option
// is named in the problem, never longer than 64 characters; everything taken as a link is one of
// the arguments.
#include "FuzzSupport.h"

#include "system/CommandLine.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    norvi::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QStringList arguments;
    for (const QByteArray &part : norvi::fuzz::bytes(data, size).split('\0'))
        arguments << QString::fromUtf8(part);
    const norvi::CommandLine line = norvi::CommandLine::parse(arguments);
    if (line.action == norvi::CommandLine::Action::Invalid && line.problem.isEmpty())
        norvi::fuzz::fail("an invalid command line names no problem");
    if (line.problem.size() > 64)
        norvi::fuzz::fail("the problem repeats more than the option's name");
    for (const QString &link : line.links) {
        if (!arguments.contains(link))
            norvi::fuzz::fail("a link that is none of the arguments");
    }
    if (line.links.size() > arguments.size())
        norvi::fuzz::fail("more links than arguments");
    return 0;
}
