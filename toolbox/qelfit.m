%QELFIT  Maximum-likelihood fit of the race model to report trials.
%   FITS = QELFIT(TRIALS) fits the parameters of the race model of visual
%   encoding to the trials of every participant and returns one result
%   struct per participant: estimates in the experiment's units, standard
%   errors, the covariance, the maximised log-likelihood, AIC and BIC.
%
%   FITS = QELFIT(TRIALS, 'NAME', VALUE, ...) and FITS = QELFIT(TRIALS,
%   OPTIONS) hold parameters fixed or change how the fit searches; OPTIONS
%   is a struct whose fields are option names. Names are matched in any
%   letter case; an empty VALUE ([]) leaves an option at its default.
%
%   The model. On a trial, the element at position x (a target, or a
%   distractor) is processed at the rate, per ms,
%     v(x) = (C / 1000) a(x) w(x) / sum over occupied y of a(y) w(y),
%   a(x) = 1 for a target and alpha for a distractor. Processing starts at
%   an onset with mean t0 and standard deviation sigma (ms; sigma = 0 fixes
%   it) and lasts until the end of the exposure, mu ms longer on unmasked
%   trials. Elements enter the store in the order they finish until it
%   holds K of them; K is random with P(K = k) = capacity(k+1). The trial's
%   outcome is the set of targets stored, taken as the set reported
%   correctly.
%
%   Experimental conditions. Trials with a condition field (a cue against
%   none, see QELREADTRIALS) run each condition under its own parameters.
%   The option per_condition names the parameters that take one value per
%   condition; all others are shared across the participant's conditions.
%   Without it every parameter is shared.
%
%   Inputs
%     TRIALS    A trials struct (see QELREADTRIALS) or the name of a CSV
%               file of trials. Trials of several participants are fitted
%               participant by participant, in parallel threads.
%   Options (default: free, estimated). Every value is checked as given, by
%   the fitting library's one table of option checks (the same in Python):
%   a flag is true, false, 1 or 0; a whole number is whole; weights and
%   capacities add up to 1 within 1e-6 and are never rescaled; an empty
%   value ([]) leaves an option at its default.
%   The parameters, each held fixed at the value given:
%     'C'              fix the processing capacity, elements per second;
%                      above 0.
%     'w'              fix the attentional weight of each position, adding
%                      up to 1 (non-negative, within 1e-6; other sums are
%                      refused, not rescaled). A vector of P values.
%     'alpha'          fix the distractor weight ratio; not negative. Free
%                      only where some display shows a distractor, otherwise
%                      1.
%     'capacity'       fix the capacity distribution P(K = k), k = 0..kmax,
%                      adding up to 1 (non-negative, within 1e-6; other sums
%                      are refused, not rescaled), kmax at most the number
%                      of positions. A vector of kmax + 1 values.
%     't0'             fix the mean onset of processing, ms; may be
%                      negative.
%     'sigma'          fix the spread of the onset, ms (0: fixed onset); not
%                      negative.
%     'mu'             fix the extra processing time of unmasked trials, ms;
%                      not negative. Free only where some trial is unmasked,
%                      otherwise 0.
%   The other options:
%     'equal_weights'  true: every weight 1/P (default false).
%     'weight_groups'  positions of one group share one weight: a vector
%                      of P whole numbers from 1, the group of each
%                      position, e.g. [1 1 2 2] for the left and right
%                      halves of a display (default []: every weight its
%                      own). Per condition too when 'w' is. Give this, 'w'
%                      or 'equal_weights', not more than one.
%     'capacity_model' the model of the capacity K, a string:
%                      'free'  the distribution over 0..kmax (default);
%                      'one'   one capacity K on every trial, estimated over
%                              the integers 0..kmax by profile likelihood (a
%                              fit for each K, the best kept;
%                              capacity_profile, capacity_K,
%                              capacity_K_set); K has no standard error and
%                              counts as one free parameter in n_free, AIC
%                              and BIC; shared by the conditions;
%                      'mean'  a non-integer mean capacity, its probability
%                              split between the two integers around it: one
%                              continuous parameter, reported as meanK with
%                              its standard error (a mean that lands on an
%                              integer takes its standard error from the
%                              segment above it, below it at kmax); may be
%                              per condition.
%                      Not with a fixed 'capacity'.
%     'per_condition'  the parameters that take one value per experimental
%                      condition: a string or a cell array of strings of
%                      'C', 'w' (the weights as a block), 'alpha',
%                      'capacity' (the capacity probabilities as a block),
%                      't0', 'sigma', 'mu'
%                      (default {}: all shared). The trials
%                      need at least two conditions. A fixed value of the
%                      options above holds in every condition.
%     'fixed_by_condition'  fix a per-condition parameter in single
%                      conditions (it stays free in the others): a struct
%                      array, one element per condition, with the field
%                      condition (the label) and any of
%                      C, w, alpha, capacity, t0, sigma, mu
%                      ([]: not fixed there), e.g.
%                      struct('condition', 'none', 't0', 10).
%     'kmax'           the largest capacity, 0..P (default: the largest
%                      number of elements on any display).
%     'starts'         number of starts, the first from values computed
%                      from the data, the others jittered around it
%                      (default 1).
%     'seed'           seed of the jitter, 0 .. 4294967295 (default 1).
%     'threads'        participants fitted at once (default 0: one per
%                      hardware thread); with fewer participants than
%                      threads, the threads left over share each
%                      participant's likelihood evaluations. Results do
%                      not depend on it.
%     'max_iterations' most second-order steps (default 200).
%     'tolerance'      convergence tolerance on the change of the
%                      log-likelihood (default 1e-8).
%     'min_trials_per_parameter'  fewer trials per free parameter than
%                      this gives a warning (default 10; 0: never).
%     'progress'       true (default): a fit that runs longer than 3 s
%                      prints what it is doing every 2 s ("qelfit:
%                      participant s01: iteration 12, log L -812.40", or
%                      "qelfit: 12 of 20 participants fitted, 31 s");
%                      false: quiet.
%
%   Ctrl-C stops a fit within about a second, however many participants
%   and threads it has: the call ends with the error "Stopped by the user
%   (Ctrl-C); nothing was returned." and the session goes on as before.
%   (MATLAB documents no way for a plug-in to see Ctrl-C: there a call
%   runs to its end.)
%
%   Output: FITS, an M-by-1 struct array, one element per participant in
%   order of first appearance (the functions that take several fits
%   refuse a participant given twice: "the fits hold participant p01
%   twice; keep one fit per participant"), with the fields
%     participant    the participant's label.
%     ok             false when the fit failed; message then says why and
%                    the estimates are empty, loglik, aic, bic NaN.
%     message        why the fit failed, or a warning about a fit that went
%                    through (for example no convergence); '' otherwise.
%     conditions     the experimental conditions of the participant's
%                    trials, a cell array of labels in order of first
%                    appearance; {} without a condition field.
%     per_condition  the parameters fitted per condition, a cell array
%                    (the option's kinds); {} when none is.
%     estimates      struct of the estimates in natural units: C (elements
%                    per second), w (1-by-P), alpha, capacity (1-by-(kmax+1),
%                    P(K = 0) first), t0, sigma, mu (ms). Fixed parameters
%                    hold their fixed values. With conditions: the first
%                    condition's (by_condition has each one's); so are
%                    se, free and at_bound.
%     se             struct of standard errors with the same fields and
%                    shapes; NaN for a fixed parameter and for one at a
%                    bound.
%     free           struct of logicals, true where a parameter was
%                    estimated.
%     at_bound       struct of logicals, true where an estimate ran to its
%                    bound (a weight or capacity probability at 0, alpha,
%                    sigma or mu at 0, C at 0) and was held there.
%     by_condition   the parameters of each experimental condition, an
%                    M-by-1 struct array in the order of conditions
%                    (0-by-1 without conditions) with the fields
%                      condition  its label,
%                      C, w, alpha, capacity, t0, sigma, mu  its
%                                 parameters, shaped as in estimates (a
%                                 shared parameter is the same in each),
%                      se, free, at_bound  structs as below, for this
%                                 condition's parameters.
%                    fit.by_condition(2).C is C in the second condition;
%                    by = fit.by_condition(strcmp({fit.by_condition.condition},
%                    'cue')) picks one by its label.
%     names          K-by-1 cell array of the parameter names in a fixed
%                    order: C, w1..wP, alpha, pK0..pKkmax, t0, sigma, mu;
%                    a parameter per condition is named once per
%                    condition, in the order of conditions, in its place:
%                    C[cue], C[none], w1[cue], .., wP[cue], w1[none], ...
%     estimate       K-by-1, the estimates in the order of names.
%     standard_error K-by-1, the standard errors in the order of names.
%     covariance     K-by-K covariance of the estimates, from the expected
%                    information at the estimates; NaN rows and columns for
%                    fixed parameters and those at a bound.
%     meanK          the mean capacity E K = sum k P(K = k) in elements:
%                    one value, or one per condition (in the order of
%                    conditions) when the capacity is per condition.
%     meanK_se       its standard error (delta method), the same shape.
%                    With capacity_model 'one' meanK is the best K (its
%                    meanK_se NaN); with 'mean' it is the estimated mean.
%     capacity_model 'free', 'one' or 'mean', as fitted.
%     capacity_profile  with 'one': (kmax+1)-by-1, the maximised log L for
%                    each K = 0..kmax (-Inf where that K gives an observed
%                    report no probability); [] otherwise.
%     capacity_K     with 'one': the best K; NaN otherwise.
%     capacity_K_set with 'one': the K whose log L lies within 1.92 of the
%                    best (chi-square(1) at 95% / 2), a column; []
%                    otherwise.
%     loglik         the maximised log-likelihood.
%     n_free         number of free parameters, those at a bound included.
%     n_trials       number of trials of the participant.
%     aic, bic       -2 loglik + 2 n_free and -2 loglik + n_free log(n_trials).
%     iterations     steps taken.
%     converged      true when the fit met the tolerance.
%     capacity_evaluated  the largest capacity with probability at the
%                    estimates: the final evaluation took the capacities
%                    0 to it and left out the reports of more targets,
%                    which have probability 0 (-1 for a failed fit).
%     warnings       K-by-1 cell array of sentences, {} for a clean fit:
%                    "the fit stopped at max_iterations (200) before
%                    converging" (or "the fit did not converge: <why>"),
%                    "the expected information is singular: no standard
%                    errors", "22 trials for 16 free parameters: fewer
%                    than 10 trials per free parameter". A fit that
%                    converged with warnings keeps converged true.
%     warning_kinds  K-by-1 cell array: the identifier of each warning's
%                    kind (below), e.g. 'qel:fit:fewTrials'.
%     ci             95% confidence intervals, inside each parameter's
%                    range: a struct with participant, names (as above),
%                    lower and upper (K-by-1), level (0.95) and method
%                    ('wald-transformed'), on the fit's log and logit
%                    scales; QELCONFINT with the trials gives the default
%                    intervals, which cover the truth where these do
%                    not (t0 and sigma above all), other levels and
%                    profile-likelihood intervals.
%     summary        the fit as a readable table: each estimate with its
%                    standard error and a note on fixed ones and those at a
%                    bound, then the log-likelihood, AIC and BIC;
%                    disp(fits(1).summary) prints it.
%     trials_digest  the identity of the participant's trials (24 hex
%                    digits, the same whatever their order and in every
%                    host); the tests and comparisons refuse fits whose
%                    digests differ.
%     not_estimated  cell array of the parameters the trials could not
%                    inform and the options did not fix, left at their
%                    defaults: alpha without distractors (1), mu without
%                    unmasked trials (0); alpha[cue] per condition.
%                    QELPREDICT and QELSIMULATE warn
%                    (qel:predict:extrapolation) when they need one.
%     options        the options of the fit as one line of key=value
%                    pairs (kmax, starts, seed, ..., the fixed values).
%     warnings       cell array of sentences on what the fit does not know
%                    (also in message); empty for a clean fit.
%     A fit that ended at its start values, or with an estimate whose
%     standard error exceeds the parameter's range (1 for a weight or a
%     capacity probability, 1e4 for C and alpha, 1e5 ms for t0, sigma and
%     mu: the data do not inform it), or with a C that ran to 0 (below
%     1e-3 per second: at its bound, no standard error; its condition's
%     trials inform nothing), says so in its message; so does a condition
%     with fewer than min_trials_per_parameter trials per free parameter
%     of its own. A participant shown no target fails.
%
%   Warnings. Besides being kept in each fit, they are shown once per call
%   and kind, naming the participants concerned (one warning for 40
%   participants), under an identifier that silences them:
%     qel:fit:failed               a participant's fit failed
%     qel:fit:notConverged         the search stopped before converging
%     qel:fit:singularInformation  no standard errors
%     qel:fit:fewTrials            fewer than min_trials_per_parameter
%                                  trials per free parameter (in the
%                                  fit, or in a condition)
%     qel:fit:startValues          the fit ended at its start values
%     qel:fit:maximumInDoubt       a search from the boundary did not
%                                  converge: the maximum is in doubt
%     qel:fit:notInformed          the data do not inform a parameter
%     qel:fit:warning              any other remark on a fit
%   e.g. warning('off', 'qel:fit:fewTrials') before the call.
%   Predictions and simulations that need a parameter the fit did not
%   estimate warn under qel:predict:extrapolation.
%
%   Errors carry an identifier too: qel:type (a value of the wrong class),
%   qel:value (a value outside its rule: 'kmax', -3), qel:model (options
%   that give no model: 'weight_groups' with 'equal_weights', 'per_condition'
%   without a condition column), qel:data (bad trials). Options are
%   checked before any participant is fitted.
%
%   Conventions
%     - The weights and the capacity probabilities each add up to 1, so
%       each block has one free parameter fewer than members; n_free counts
%       that.
%     - A participant whose fit fails is reported in its own element (and
%       shown as a warning); the others are fitted as usual.
%     - Each participant's fit depends on that participant's trials only,
%       so participants may also be spread over PARFOR (MATLAB) or the
%       parallel package (Octave), one QELFIT call each.
%
%   Example
%     design = struct('exposure', repmat([10; 20; 40; 80; 160], 60, 1), ...
%                     'display', {repmat({'TTTT'; 'TDTD'; 'DTDT'}, 100, 1)});
%     truth = struct('C', 50, 'w', [0.3 0.3 0.2 0.2], 'alpha', 0.5, ...
%                    'capacity', [0.05 0.1 0.3 0.4 0.15], 't0', 10, 'sigma', 0);
%     trials = qelsimulate(design, truth, 1);
%     fit = qelfit(trials, 'sigma', 0);
%     fprintf('C = %.0f (SE %.0f), alpha = %.2f, converged: %d\n', ...
%             fit.estimates.C, fit.se.C, fit.estimates.alpha, fit.converged);
%     % C = 41 (SE 8), alpha = 0.40, converged: 1
%
%   Example: does a cue change C? C per condition, the rest shared.
%     design = struct('exposure', repmat([10; 20; 40; 80; 160], 80, 1), ...
%                     'display', {repmat({'TTTT'}, 400, 1)}, ...
%                     'condition', {repmat({'cue'; 'none'}, 200, 1)});
%     truth = struct('condition', {'cue', 'none'}, 'C', {60, 35}, ...
%                    'w', [0.3 0.3 0.2 0.2], 'capacity', [0 0.1 0.3 0.4 0.2], ...
%                    't0', 10);
%     trials = qelsimulate(design, truth, 1);
%     fit = qelfit(trials, 'per_condition', 'C', 'sigma', 0);
%     for c = fit.by_condition'
%         fprintf('%s: C = %.0f (SE %.0f)\n', c.condition, c.C, c.se.C);
%     end
%     fprintf('mean capacity %.2f (SE %.2f)\n', fit.meanK, fit.meanK_se);
%     shared = qelfit(trials, 'sigma', 0);
%     qellrtest(shared, fit);
%     % cue: C = 55 (SE 8)
%     % none: C = 34 (SE 4)
%     % mean capacity 2.82 (SE 0.16)
%     % Likelihood-ratio test, restricted against general model
%     % participant   log L restr.  log L general          G   df        p  p plain
%     % 1                  -708.18        -700.38      15.60    1  < 0.001  < 0.001
%     % p: from the null distribution below; p plain: chi-square with df degrees of freedom.
%     % 1           chi-square, 1 df
%
%   Errors (Octave puts "qelfit: " before the message; an option's value
%   of the wrong class, a text for a number, has the identifier
%   'qel:type'), besides those of
%   QELREADTRIALS for the trials:
%     At least one input argument required: the trials (a struct or a CSV
%       file name).
%     Max 1 output argument.
%     Options come as name/value pairs ('sigma', 0, ...) or as one struct;
%       the last name has no value.
%     Options come as name/value pairs ('sigma', 0, ...) or as one struct,
%       not as a cell array; to pass a cell c of them, give c{:}.
%     Option names must be strings; input 2 is not one.
%     Unknown option "sigma_t0"; the options are C, w, equal_weights,
%       weight_groups, alpha, capacity, capacity_model, t0, sigma, mu,
%       per_condition, fixed_by_condition, kmax, starts, seed, threads,
%       max_iterations, tolerance, min_trials_per_parameter, progress.
%     Option sigma is given twice.
%     The options struct must be 1-by-1.
%     Option C must be positive.
%     Option C must be a finite real scalar.
%     Option sigma must not be negative.   (likewise alpha, mu)
%     Option t0 is beyond the model's longest time, 1e100 ms.
%                                          (likewise sigma, mu)
%     Option w has 2 entries; it needs 3, one weight per position.
%     Option w adds up to 1.5; its values must add up to 1.
%     Option capacity has 5 entries; it holds P(K = 0) .. P(K = kmax) with
%       kmax at most 3, the number of positions.
%     Option equal_weights must be true or false.
%     Option kmax must be a whole number from 0 to 3.
%     Option starts must be a whole number from 1 to 1000.
%     Option seed must be a whole number from 0 to 4294967295.
%     Option threads must be a whole number from 0 to 1024.
%     Options w and equal_weights both fix the weights; give one of them.
%     Option capacity has 2 entries but kmax is 2; it needs kmax + 1.
%     Option weight_groups must be a vector of whole numbers from 1, one
%       group per position.
%     Option capacity_model must be 'free', 'one' or 'mean'.
%     Option per_condition must be a string or a cell array of strings,
%       each one of C, w, alpha, capacity, t0, sigma, mu.
%     Option fixed_by_condition must be a struct array, one element per
%       condition, with the field condition and any of C, w, alpha,
%       capacity, t0, sigma, mu.
%     Option fixed_by_condition has an unknown field "K"; its fields are
%       condition, C, w, alpha, capacity, t0, sigma, mu.
%     Option fixed_by_condition has no field "condition"; each element
%       names the condition it fixes values in.
%     Option fixed_by_condition(1).condition must be a non-empty string or
%       a number, the label of a condition.
%     Option fixed_by_condition fixes condition "cue" in elements 1 and 3;
%       give each condition once.
%     Option fixed_by_condition(2).C must be positive.
%                                 (and as the options above for each value)
%   and the fitting library's messages on options that give no model,
%   refused once before any participant is fitted, for example
%     fit options: unknown per-condition parameter "K"; the parameters are
%       C, w, alpha, capacity, t0, sigma, mu
%     fit options: per_condition needs trials of two or more conditions;
%       these are all of condition "cue"
%     fit options: fixed_by_condition names condition "x", which has no
%       trials (the conditions are cue, none)
%     Option weight_groups has 2 entries; it needs 4, one group per
%       position.
%     Option weight_groups must be a vector of whole numbers from 1, one
%       group per position.
%     Option weight_groups groups the weights that w or equal_weights fix;
%       give one of them.
%     fit options: capacity_model "one" estimates the capacity; give it or
%       a fixed capacity, not both
%   (A participant whose own trials hold one condition only, under
%   per_condition, is a failed fit beside the others.)
%
%   See also QELREADTRIALS, QELLOGLIK, QELPREDICT, QELSIMULATE, QELLRT, QELCONFINT,
%   QELGROUPTABLE.
