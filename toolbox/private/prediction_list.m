function pred = prediction_list(pred)
% Predictions as a struct array, one element per condition, with
% displays as character rows and every vector a row.
if isempty(pred)
    pred = struct([]);
    return;
end
if ~isstruct(pred)
    error('Predictions must be a struct array as qelpredict returns.');
end
for i = 1:numel(pred)
    pred(i).display = char(pred(i).display);
    pred(i).display = pred(i).display(:)';
    for name = {'score', 'position', 'observed_score', 'observed_position', 'observed_position_se'}
        if isfield(pred, name{1})
            pred(i).(name{1}) = pred(i).(name{1})(:)';
        end
    end
end
end
