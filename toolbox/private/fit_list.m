function fits = fit_list(fit, what)
% The fit results FIT (one struct per participant, as qelfit returns
% them) as a row, checked for the fields the tables read: participant,
% ok, loglik, n_free and n_trials, one per participant. WHAT names the
% argument in messages.
if ~isstruct(fit) || isempty(fit)
    error('%s must be a fit result as qelfit returns.', what);
end
for name = {'loglik', 'n_free', 'n_trials'}
    if ~isfield(fit, name{1})
        error('%s has no field "%s": pass a fit result as qelfit returns.', what, name{1});
    end
end
fits = fit(:)';
if ~isfield(fits, 'participant')
    [fits.participant] = deal('1');
end
if ~isfield(fits, 'ok')
    [fits.ok] = deal(true);
end
for i = 1:numel(fits)
    if isnumeric(fits(i).participant)
        fits(i).participant = sprintf('%g', fits(i).participant);
    end
end
% One fit per participant.
try
    qelfitfile('participants', {fits.participant});
catch err
    error('%s: %s', strtok(what, ':'), regexprep(err.message, '^qelfitfile: ', ''));
end
end
