function guide_check_shown(shown, printed, where)
% Every line a guide shows printed is printed, up to the spacing ("..."
% stands for lines left out).
squeeze = @(s) regexprep(strtrim(s), '\s+', ' ');
printed_lines = cellfun(squeeze, strsplit(printed, char(10)), 'UniformOutput', false);
missing = {};
for k = 1:numel(shown)
    if ~isempty(shown{k}) && ~strcmp(shown{k}, '...') ...
            && ~any(strncmp(printed_lines, squeeze(shown{k}), numel(squeeze(shown{k}))))
        missing{end + 1} = shown{k};
    end
end
if ~isempty(missing)
    error('%s shows output its code does not print:\n%s', where, strjoin(missing, char(10)));
end
end
