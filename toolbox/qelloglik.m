%QELLOGLIK  Log-likelihood of report trials, with its gradient and information.
%   L = QELLOGLIK(TRIALS, PARAMS) returns the log-likelihood of the trials
%   under the race model with the parameters PARAMS: the sum over trials of
%   the log-probability that the targets stored are exactly those reported
%   correctly.
%
%   [L, G, I, NAMES] = QELLOGLIK(TRIALS, PARAMS) also returns its exact
%   gradient G and the expected (Fisher) information I with respect to every
%   natural parameter, in the order of NAMES.
%
%   Inputs
%     TRIALS   A trials struct (see QELREADTRIALS) or the name of a CSV
%              file. Under parameters, all trials are taken under them;
%              under a fit, its own participant's trials (see below).
%     PARAMS   A struct with the fields (see QELFIT for the model)
%                C         processing capacity, elements per second; not
%                          negative
%                w         attentional weight of each position, adding up to
%                          1
%                capacity  capacity distribution P(K = k), k = 0..kmax,
%                          adding up to 1
%                alpha     distractor weight ratio; not negative (default 1)
%                t0        mean onset of processing, ms; may be negative
%                          (default 0)
%                sigma     spread of the onset, ms (0: fixed onset); not
%                          negative (default 0)
%                mu        extra processing time of unmasked trials, ms; not
%                          negative (default 0)
%              or fits of QELFIT (their estimates), one or several.
%              Experimental conditions, each under its own parameters: a
%              struct array of such parameters with a field condition,
%              one element per condition of the trials (every capacity of
%              one length), or one fit of QELFIT with conditions (its
%              by_condition). A trial whose condition has no parameters
%              is an error that names it.
%
%   Fits, participant by participant. A fit scores its own participant's
%   trials: qelloglik(trials, fits(2)) with trials of many participants is
%   fits(2).loglik. With several fits L is a column, one value per fit,
%   and G, I and NAMES are cell columns of the same. Trials of one
%   participant whom no fit names (a design) serve every fit; a fit whose
%   participant has no trials among several participants' is an error.
%
%   Outputs
%     L        The log-likelihood, a double scalar; -Inf when a trial's
%              outcome has no probability under PARAMS (then also a warning
%              naming the first such trial).
%     G        K-by-1 gradient, dL/dparameter, each natural parameter taken
%              as an independent coordinate.
%     I        K-by-K expected information, sum over trials of
%              grad p grad p' / p over the trial's possible outcomes.
%     NAMES    K-by-1 cell array of the parameter names: C, w1..wP, alpha,
%              pK0..pKkmax, t0, sigma, mu.
%   With parameters by condition every parameter of every condition is a
%   coordinate of its own: NAMES are C[cue], C[none], w1[cue], ..,
%   wP[cue], w1[none], .., alpha[cue], .., mu[none] (each parameter over
%   the conditions in their order, the blocks w and pK condition by
%   condition), and G and I follow them. This is not the layout of a fit's
%   names when some parameters are shared: the derivative by a shared
%   parameter is the sum of its entries over the conditions.
%
%   Example
%     trials = struct('exposure', [20; 50; 100], ...
%                     'display', {{'TDT'; 'TDT'; 'TTT'}}, ...
%                     'reported', {{[], 1, [1 2 3]}});
%     params = struct('C', 40, 'w', [0.4 0.3 0.3], 'alpha', 0.5, ...
%                     'capacity', [0 0.2 0.5 0.3], 't0', 10);
%     [L, G, I, names] = qelloglik(trials, params);
%     fprintf('L = %.6f, dL/dC = %.6f, %d parameters\n', L, G(1), numel(names));
%     % L = -3.755122, dL/dC = 0.036745, 12 parameters
%
%   Errors (Octave puts "qelloglik: " before the message), besides those of
%   QELREADTRIALS for the trials:
%     Two input arguments required: trials and params.
%     Max 4 output arguments.
%     params must be a struct with fields C, w, capacity and optionally
%       alpha, t0, sigma, mu (a struct array with a field condition: one
%       element per condition), or one fit from qelfit.
%     params must be one set of parameters (a 1-by-1 struct); of a struct
%       array of fits pick one, e.g. fits(2).  (parameters, not fits)
%     params(2) is the fit of participant s02, who has no trials in trials
%       (participants s01, s03).
%     params is a fit that failed (participant p02: <why>).
%     params has an unknown field "sigma_t0"; its fields are C, w, alpha,
%       capacity, t0, sigma, mu.
%     params has no field "C"; it needs C, w and capacity.
%     params.C must be a finite real scalar.
%     params.C must not be negative.      (likewise alpha, sigma, mu)
%     params.t0 is beyond the model's longest time, 1e100 ms.
%                                         (likewise sigma, mu)
%     params.w has 2 entries; it needs 3, one weight per position.
%     params.w must hold finite non-negative values adding up to 1.
%     params.w adds up to 3; its values must add up to 1.
%     params.capacity has 5 entries; it holds P(K = 0) .. P(K = kmax) with
%       kmax at most 3, the number of positions.
%     params(2).C must not be negative.   (a struct array by condition)
%     params gives condition "cue" in elements 1 and 3; give each
%       condition once.
%     params(2).capacity has 2 entries, params(1).capacity 4; every
%       condition needs the same kmax.
%     params(2).condition must be a non-empty string or a number, the
%       label of a condition.
%
%   See also QELFIT, QELREADTRIALS, QELPREDICT, QELSIMULATE, QELLRT.
