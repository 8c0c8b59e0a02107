%QELLRT  The fitting library's likelihood-ratio test over fits, or its bootstrap.
%   TEST = QELLRT(RESTRICTED, FULL) tests the fits RESTRICTED against the
%   fits FULL of the same trials with the null distribution that knows the
%   boundary of the parameter space: for one participant (1-by-1 structs)
%   that participant's test; for several (struct arrays, the same
%   participants in the same order) the test summed over them, under the
%   mixture over participants. Every fit must have succeeded. QELLRTEST
%   prints these tests per participant and for all of them; call QELLRT for
%   the numbers alone.
%
%   [TEST, PARTICIPANTS, LOGLIK] = QELLRT(TRIALS, RESTRICTED_OPTIONS,
%   FULL_OPTIONS, SETS, SEED) is the parametric bootstrap of the test on
%   each participant's trials: both models fitted, SETS data sets simulated
%   from the restricted fit, each fitted with both; participant i is
%   seeded with SEED + i - 1.
%
%   Inputs
%     RESTRICTED, FULL  fits as QELFIT returns them. The test reads loglik,
%                       n_free, n_trials and, to find the restrictions on
%                       the boundary, names, estimate, covariance, free,
%                       at_bound and by_condition (a fit without names has
%                       none on the boundary).
%     TRIALS            a trials struct or CSV file name (QELREADTRIALS).
%     RESTRICTED_OPTIONS, FULL_OPTIONS  QELFIT options, each a struct or a
%                       cell array of name/value pairs.
%     SETS              simulated data sets, a whole number from 1 to 1e6.
%     SEED              a whole number from 0 to 4294967295.
%
%   Outputs
%     TEST          a struct (one per participant for the bootstrap) with
%                   the fields
%                     g                  2 (log L full - log L restricted).
%                     df                 the difference in free parameters.
%                     p_value            from the null distribution (the
%                                        bootstrap's p for the bootstrap).
%                     p_plain            from the chi-square with df degrees
%                                        of freedom.
%                     null_distribution  which one was used, in words.
%                     boundary           the restrictions on the boundary,
%                                        a cell array ("sigma = 0"; summed:
%                                        "p01: sigma = 0").
%                     weights            1-by-(df+1), the weights of
%                                        chi-square(0) .. chi-square(df) of
%                                        the null mixture ([] when not
%                                        available).
%                     bootstrap_sets     simulated data sets whose two fits
%                                        converged (0: no bootstrap).
%     PARTICIPANTS  the participants of the bootstrap, a cell array.
%     LOGLIK        their log-likelihoods, one row each: restricted, full.
%
%   Example
%     trials = qelreadtrials('examples/data/example_experiment.csv');
%     full = qelfit(trials);
%     fixed_onset = qelfit(trials, 'sigma', 0);
%     test = qellrt(fixed_onset(1), full(1));
%     fprintf('%s: p = %.4f, plain %.4f\n', test.null_distribution, test.p_value, test.p_plain);
%     % 1/2 chi-square(0) + 1/2 chi-square(1), sigma = 0 on the boundary: p = 0.3165, plain 0.6331
%
%   Errors (Octave puts "qellrt: " before the message), besides those of
%   QELREADTRIALS for the trials and of QELFIT for the options:
%     Two input arguments (restricted and full fits) or five (trials,
%       restricted options, full options, sets, seed) required.
%     Max 3 output arguments.
%     Max 1 output argument for a test over fits.
%     restricted must be fits as qelfit returns them.
%     restricted has no field "loglik"; pass fits as qelfit returns them.
%     restricted has 2 fits, full 1; give the fits of the same
%       participants.
%     restricted must be a struct of qelfit options or a cell array of
%       name/value pairs.
%     bootstrap must be a whole number from 1 to 1000000.
%     seed must be a whole number from 0 to 4294967295.
%     participant p01: the restricted fit failed: <why>
%   and the fitting library's messages, passed on as they are, e.g.
%     likelihood_ratio_test: a fit failed
%     likelihood_ratio_test: the full model must have more free
%       parameters (12) than the restricted one (13)
%     likelihood_ratio_test: participant p01 is paired with p02; give the
%       fits of the same participants in the same order
%
%   See also QELLRTEST, QELFIT, QELREADTRIALS, QELLOGLIK, QELPREDICT, QELSIMULATE.
