%QELSIMULATE  Draw report trials from the race model.
%   TRIALS = QELSIMULATE(DESIGN, PARAMS, SEED) draws the outcome of every
%   trial of DESIGN from the race model with the parameters PARAMS: the
%   onset, an exponential finishing time for every element, the capacity,
%   and the targets among the first finishers that fit in the store. The
%   same SEED gives the same trials.
%
%   Inputs
%     DESIGN   A trials struct (see QELREADTRIALS) or CSV file name giving
%              the conditions: exposure, display and optionally
%              participant, condition and masked. A reported field may be
%              left out; it is replaced in any case.
%     PARAMS   The parameters, as for QELLOGLIK: a struct with C, w,
%              capacity and optionally alpha, t0, sigma, mu, a struct
%              array of them by experimental condition (field condition),
%              or fits of QELFIT (with conditions: each condition under
%              its own parameters). A fit draws its own participant's
%              trials of DESIGN; several fits, each theirs, fit k with the
%              seed SEED + k - 1, one participant after another. A design
%              of one participant whom no fit names serves every fit, its
%              trials drawn once per fit under the fit's participant (a
%              study simulated from fits); a fit whose participant has no
%              trials among several participants' is an error.
%     SEED     A whole number from 0 to 2^53.
%
%   Output
%     TRIALS   The design's trials with their drawn reports, in the
%              standard form of QELREADTRIALS (reported an N-by-P logical),
%              with the design's condition field when it has one.
%
%   Conventions
%     - Simulating a design many times with different seeds and fitting
%       each result with QELFIT is a power analysis, or a check of the
%       standard errors, for that design.
%
%   Example
%     design = struct('exposure', repmat([20; 80], 500, 1), ...
%                     'display', {repmat({'TTTT'}, 1000, 1)});
%     params = struct('C', 60, 'w', [0.25 0.25 0.25 0.25], ...
%                     'capacity', [0 0 0.5 0.5 0]);
%     trials = qelsimulate(design, params, 7);
%     score = sum(trials.reported, 2);
%     fprintf('highest score %d\n', max(score));
%     % highest score 3
%
%   Errors (Octave puts "qelsimulate: " before the message), besides those
%   of QELREADTRIALS for the design (named "design") and of QELLOGLIK for
%   the parameters:
%     Three input arguments required: design, params and seed.
%     Max 1 output argument.
%     design has no field "exposure"; it needs exposure and display.
%     seed must be a whole number from 0 to 9007199254740992.
%
%   See also QELFIT, QELREADTRIALS, QELLOGLIK, QELPREDICT, QELLRT.
