%QELPREDICT  Predicted report probabilities per condition, beside the observed.
%   PRED = QELPREDICT(TRIALS, PARAMS) returns, for every distinct condition
%   (experimental condition, display, masked, exposure) of TRIALS in order of first appearance, the
%   probabilities the race model with parameters PARAMS gives to each
%   score and to each position being reported, and the observed
%   frequencies of the trials in that condition beside them.
%
%   Inputs
%     TRIALS   A trials struct (see QELREADTRIALS) or CSV file name. Without
%              a reported field it is a design: predictions only.
%     PARAMS   The parameters, as for QELLOGLIK: a struct with C, w,
%              capacity and optionally alpha, t0, sigma, mu, a struct
%              array of them by experimental condition (field condition),
%              or fits of QELFIT (with conditions: each condition under
%              its own parameters). A fit predicts its own participant's
%              trials; several fits, each theirs, one after another (trials
%              of one participant whom no fit names, a design, serve every
%              fit; a fit whose participant has no trials among several
%              participants' is an error, as for QELLOGLIK).
%
%   Output: PRED, a struct array with one element per condition and the
%   fields (under fits, first a field participant, the fit's)
%     condition             the experimental condition ('' for trials
%                           without a condition field).
%     display               the display, a string of T, D and .
%     masked                true for masked trials.
%     exposure              exposure duration, ms.
%     n                     trials observed in the condition (0 for a
%                           design).
%     score                 1-by-(nT+1), P(score = j) for j = 0..nT, nT
%                           the number of targets.
%     mean_score            the expected score.
%     position              1-by-P, P(position p reported correctly); 0 at
%                           positions without a target.
%     observed_score        1-by-(nT+1), frequencies of the scores.
%     observed_mean         mean observed score.
%     observed_mean_se      its standard error, sd / sqrt(n).
%     observed_position     1-by-P, proportion of trials reporting position
%                           p; NaN at positions without a target.
%     observed_position_se  1-by-P, sqrt(p (1 - p) / n).
%   The observed fields are NaN for a design.
%
%   Example
%     design = struct('exposure', [10; 40; 160], 'display', {{'TTT'; 'TTT'; 'TTT'}});
%     params = struct('C', 50, 'w', [1 1 1] / 3, 'capacity', [0 0 0.4 0.6]);
%     pred = qelpredict(design, params);
%     fprintf('%g ms: mean score %.3f\n', [[pred.exposure]; [pred.mean_score]]);
%     % 10 ms: mean score 0.459
%     % 40 ms: mean score 1.414
%     % 160 ms: mean score 2.469
%
%   Errors (Octave puts "qelpredict: " before the message), besides those
%   of QELREADTRIALS for the trials and of QELLOGLIK for the parameters:
%     Two input arguments required: trials and params.
%     Max 1 output argument.
%
%   See also QELFIT, QELREADTRIALS, QELLOGLIK, QELSIMULATE, QELLRT.
