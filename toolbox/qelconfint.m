%QELCONFINT  Confidence intervals of fitted parameters, inside their ranges.
%   CI = QELCONFINT(FITS) returns 95% confidence intervals of every
%   parameter of each fit of QELFIT, built where the fit searches: the
%   normal interval, estimate +- z SE, on the log scale of C, alpha, sigma
%   and mu, the logit scale of each weight and capacity probability, and
%   t0's own scale, mapped back. So an interval never leaves its
%   parameter's range (sigma never below 0, a probability never beyond 0
%   or 1), as estimate +- 1.96 SE may. The same numbers are each fit's ci.
%
%   CI = QELCONFINT(FITS, LEVEL) gives them at LEVEL (default 0.95).
%
%   CI = QELCONFINT(FITS, LEVEL, TRIALS, 'NAME', VALUE, ...) gives the
%   default intervals, chosen by their coverage in simulated data sets
%   (bench/RESULTS.md; the intervals above give t0 as little as 62% at
%   95% where the onset is poorly determined): profile likelihood for C,
%   t0, sigma and capacity probabilities below 0.2; for an estimate at 0
%   (sigma, alpha, a weight or a capacity probability) [0, upper], upper
%   where the refit lies the profile's cut (1.92 at 95%) below the best
%   log L; for the others the intervals above, a weight or alpha whose
%   interval reaches below 0.01 reaching 0 when the likelihood there is
%   within that cut; then the mean capacities (meanK): the normal
%   interval of logit(meanK/kmax) mapped back, its standard error widened
%   by 1.15 (the delta-method error alone covers about 92% at 95%). They
%   cost about as much as 40 to 90 fits of
%   the participant, spread over qelfit's 'threads'.
%   With 'method', 'profile' they are profile-likelihood intervals
%   instead: each end is where the fit with the parameter held there (a
%   weight or capacity probability with the rest of its block sharing
%   what is left, the other parameters refitted) lies half the
%   chi-square(1) quantile at LEVEL below the best log L (1.92 at 95%).
%   They follow a likelihood that is not symmetric, at the cost of
%   several refits per end (seconds to minutes for many participants);
%   Ctrl-C stops both. An end the likelihood never drops that far
%   towards is the range's end (0, 1 or Inf).
%
%   Inputs
%     FITS     One fit or a struct array of fits as QELFIT returns them.
%     LEVEL    The confidence level, between 0 and 1 ([]: 0.95).
%     TRIALS   The trials the fits were made from (struct or CSV file
%              name); each fit takes its own participant's.
%   Options (with TRIALS only)
%     'method'      'default' (the default) or 'profile'.
%     'parameters'  the names to profile, a cell array of strings from
%                   the fit's names (default: every free parameter not at
%                   a bound); profile intervals.
%     'threads'     the threads the refits are spread over (QELFIT's).
%   The refits take each fit's own model, which the fit carries (its fixed
%   values, weight groups, parameters per condition and capacity model, as
%   its options field says), so QELFIT's options need not be repeated; a
%   fit loaded with QELLOADFIT gives the same intervals. QELFIT's options
%   of the model given here must be the fit's: another model is an error.
%
%   Output: CI, a struct array with one element per fit and the fields
%     participant  the fit's participant.
%     names        K-by-1 cell array of parameter names (the fit's names;
%                  then its meanK names for the default intervals; the
%                  profiled ones for profile intervals).
%     lower, upper K-by-1, the interval's ends; NaN for a fixed parameter,
%                  one without a standard error and (but by the default
%                  intervals) one at a bound (see the fit's at_bound).
%     level        the confidence level.
%     method       'wald-transformed', 'default' or 'profile'.
%   ci.lower(strcmp(ci.names, 'sigma')) picks one parameter's end.
%
%   Example
%     design = struct('exposure', repmat([10; 20; 40; 80; 160], 60, 1), ...
%                     'display', {repmat({'TTTT'; 'TDTD'; 'DTDT'}, 100, 1)});
%     truth = struct('C', 50, 'w', [0.3 0.3 0.2 0.2], 'alpha', 0.5, ...
%                    'capacity', [0.05 0.1 0.3 0.4 0.15], 't0', 10, 'sigma', 0);
%     trials = qelsimulate(design, truth, 1);
%     fit = qelfit(trials, 'sigma', 0);
%     ci = qelconfint(fit, 0.9);
%     default = qelconfint(fit, 0.9, trials);
%     profile = qelconfint(fit, 0.9, trials, 'parameters', {'C', 'pK3'});
%     fprintf('%s: %.3g .. %.3g\n', 'C', ci.lower(1), ci.upper(1));
%     fprintf('profile %s: %.3g .. %.3g\n', 'C', profile.lower(1), profile.upper(1));
%     fprintf('profile %s: %.3g .. %.3g\n', 'pK3', profile.lower(2), profile.upper(2));
%     % C: 30.4 .. 56.5
%     % profile C: 32.3 .. 57.1
%     % profile pK3: 0.187 .. 0.708
%
%   Errors (Octave puts "qelconfint: " before the message), besides those
%   of QELREADTRIALS for the trials and of QELFIT for its options:
%     At least one input argument required: the fits (as qelfit returns
%       them).
%     Max 1 output argument.
%     level must be a number between 0 and 1, e.g. 0.95.
%     Option method must be 'default' or 'profile'.
%     Option parameters names the parameters to profile; give it with
%       method 'profile'.
%     fits(2) is a fit that failed (participant s02); it has no intervals.
%     profile intervals: participant s02 of the fit is not in the trials
%     profile intervals: the fit is of 120 trials, participant s02 has 100
%       in these trials
%     profile intervals: these options are not the fit's model (sigma is
%       0 in the fit, unset in these options); leave them out: the refits
%       take the fit's own model
%     profile intervals: the fit has no parameter "K"
%
%   See also QELFIT, QELGROUPTABLE, QELESTIMATES.
