#pragma once
// Where the run stands, for what the failure handler says the run did about a failure.

namespace velkor {

enum class RunStep { parameters, starting, configuration, finishing };

}  // namespace velkor
