// StretchPipeline: a run of elements added to the scene in stretches, on as many threads as OpenMP's
// thread count at once (started for the run and joined at its end, platform::RunTeam).
// Each element is first made (its own data only: any thread, any order); the elements of a stretch
// are then added in order on the calling thread, which leaves nodes to be filled; each node is then
// filled (its own arrays only: any thread). While one stretch is added, the elements of the next
// one are made and the nodes of the stretches added before are filled on the other threads, so the
// calling thread's adding is the only part done in sequence. Elements are made at most one stretch
// ahead of the one being added, and a stretch is added only when at most two stretches added before
// it have nodes left to fill (bounds what is held at once). Threads wait on a condition, not by
// spinning. The first failure of any step stops the run and is thrown once every thread is done.
#pragma once

#include <cstddef>
#include <functional>

class StretchPipeline {
public:
  // make(element): element 0 .. elements - 1.
  using Make = std::function<void(std::size_t element)>;
  // add(stretch, first, last): elements [first, last) in order; returns how many nodes it left.
  using Add = std::function<std::size_t(std::size_t stretch, std::size_t first, std::size_t last)>;
  // fill(stretch, node): node 0 .. nodes - 1 of what add left for that stretch.
  using Fill = std::function<void(std::size_t stretch, std::size_t node)>;

  static void Run(std::size_t elements, std::size_t stretchElements, const Make& make, const Add& add,
                  const Fill& fill);
};
