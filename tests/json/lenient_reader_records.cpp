/*
 * Pairs labels with bothWays instantiations for records, nested or at the top; Wired runs under
 * both key forms, because bothWays defaults to Stored.
 */
#include "lenient_reader_runner.h"

namespace quillora::probes {

Runners recordRunners()
{
    return {
        {"inner", bothWays<Probe<Inner>>},
        {"inner?", bothWays<Probe<std::optional<Inner>>>},
        {"[inner]", bothWays<Probe<QList<Inner>>>},
        {"mixed", bothWays<Mixed>},
        {"top inner", bothWays<Inner>},
        {"top [inner]", bothWays<QList<Inner>>},
        {"wire keys", bothWays<Wired, json::KeyForm::Wire>},
        {"stored keys", bothWays<Wired>},
    };
}

} // namespace quillora::probes
